MODULE Machine;
(* A table-driven state machine over a list of records: each record's kind
   selects the transition; every arrival in state 3 adds the record's value
   and counts a hit. The kinds are the base-3 digits of Pattern. *)

CONST
  Count = 12;
  Pattern = 40000;
  Passes = 20;

TYPE
  Rec = RECORD kind, value: INTEGER END;

VAR
  recs: ARRAY Count OF Rec;
  next: ARRAY 3 OF ARRAY 3 OF INTEGER;
  state, sum, hits, i, p, k: INTEGER;

PROCEDURE Run;
  VAR i: INTEGER;
BEGIN
  FOR i := 1 TO Count DO
    state := next[state][recs[i].kind];
    IF state = 3 THEN
      sum := sum + recs[i].value;
      hits := hits + 1
    END
  END
END Run;

BEGIN
  next[1][1] := 2; next[1][2] := 1; next[1][3] := 3;
  next[2][1] := 2; next[2][2] := 3; next[2][3] := 1;
  next[3][1] := 1; next[3][2] := 2; next[3][3] := 3;
  p := Pattern;
  FOR i := 1 TO Count DO
    recs[i].kind := p MOD 3 + 1;
    recs[i].value := i * 5;
    p := p DIV 3
  END;
  state := 1; sum := 0; hits := 0;
  FOR k := 1 TO Passes DO Run END;
  WriteLn(state, " ", sum, " ", hits)
END Machine.
