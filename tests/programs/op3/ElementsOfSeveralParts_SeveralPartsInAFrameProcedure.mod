(* expect: "666 34 2\r\n"

   Elements whose address is the sum of several parts (an array of arrays
   indexed by an element of records, an array inside a record): the base
   goes into the displacement. g[i][j] = 10i + j; k = 4 - i: g[1][3] +
   g[2][2] + g[3][1] = 66, plus v[2] = 100i: 600.
*)
MODULE M;
PROCEDURE P;
VAR g: ARRAY 3 OF ARRAY 4 OF INTEGER; r: ARRAY 3 OF RECORD k: INTEGER; v: ARRAY 2 OF INTEGER END; i, j, s: INTEGER;
BEGIN

    FOR i := 1 TO 3 DO FOR j := 1 TO 4 DO g[i][j] := i * 10 + j END END;
    FOR i := 1 TO 3 DO r[i].k := 4 - i; r[i].v[1] := i; r[i].v[2] := i * 100 END;
    s := 0;
    FOR i := 1 TO 3 DO s := s + g[i][r[i].k] + r[i].v[2] END;
    WriteLn(s, " ", g[3][4], " ", r[2].v[1])

END P;
BEGIN P
END M.
