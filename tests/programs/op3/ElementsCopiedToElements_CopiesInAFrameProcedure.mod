(* expect: "10 10 40 10 40 7 1\r\n"

   Elements copied to their neighbours, as insertion makes room: a = 10,
   20, .. 50 shifted up from a[1] (a = 10 10 20 30 40), then b[k] := a[k+1]
   (b = 10 20 30 40) and r[2].x := r[1].y (a field: 7).
*)
MODULE M;
PROCEDURE P;
VAR a: ARRAY 6 OF INTEGER; b: ARRAY 5 OF INTEGER; r: ARRAY 3 OF RECORD x, y: INTEGER END; i, j, k: INTEGER;
BEGIN

    FOR i := 1 TO 5 DO a[i] := i * 10 END;
    j := 5;
    WHILE j > 1 DO a[j] := a[j - 1]; j := j - 1 END;
    FOR k := 1 TO 4 DO b[k] := a[k + 1] END;
    r[1].y := 7; r[2].x := r[1].y;
    WriteLn(a[1], " ", a[2], " ", a[5], " ", b[1], " ", b[4], " ", r[2].x, " ", j)

END P;
BEGIN P
END M.
