program MatMul;
type
  TMatrix = array[1..3, 1..3] of Integer;
procedure Multiply(const X, Y: TMatrix; var Z: TMatrix);
var
  I, J, K: Integer;
begin
  for I := 1 to 3 do
    for J := 1 to 3 do
    begin
      Z[I, J] := 0;
      for K := 1 to 3 do
        Z[I, J] := Z[I, J] + X[I, K] * Y[K, J];
    end;
end;
var A, B, C: TMatrix; I, J: Integer;
begin
  for I := 1 to 3 do
    for J := 1 to 3 do
    begin
      A[I, J] := I * 3 + J - 5;
      B[I][J] := (I - J) * 2 + 1;
    end;
  Multiply(A, B, C);
  writeln(C[1, 1], ' ', C[3, 2]);
end.
