program Matrix;
type
  TMatrix = array[1..3, 1..3] of Integer;
  TItem = record
    Id: Integer;
    Weight: Integer;
    Code: Char;
  end;
var
  A, B, C: TMatrix;
  Items: array[1..5] of TItem;
  Table: array[0..3] of array[0..4] of Integer;
  I, J, K, S: Integer;

procedure Multiply(const X, Y: TMatrix; var Z: TMatrix);
var
  I, J, K, S: Integer;
begin
  for I := 1 to 3 do
    for J := 1 to 3 do
    begin
      S := 0;
      for K := 1 to 3 do
        S := S + X[I, K] * Y[K, J];
      Z[I, J] := S;
    end;
end;

procedure Transpose(var M: TMatrix);
var
  I, J, T: Integer;
begin
  for I := 1 to 3 do
    for J := I + 1 to 3 do
    begin
      T := M[I, J];
      M[I, J] := M[J, I];
      M[J, I] := T;
    end;
end;

procedure Print(const M: TMatrix);
var
  I, J: Integer;
begin
  for I := 1 to 3 do
  begin
    for J := 1 to 3 do
      write(M[I, J], ' ');
    writeln;
  end;
end;

begin
  for I := 1 to 3 do
    for J := 1 to 3 do
    begin
      A[I, J] := I * 3 + J - 5;
      B[I][J] := (I - J) * 2 + 1;
    end;
  Multiply(A, B, C);
  Print(C);
  Transpose(C);
  Print(C);
  for I := 1 to 5 do
  begin
    Items[I].Id := 100 + I;
    Items[I].Weight := (I * 37) mod 11;
    Items[I].Code := Chr(Ord('A') + I * 2);
  end;
  S := 0;
  K := 1;
  for I := 1 to 5 do
  begin
    S := S + Items[I].Weight * Items[I].Id;
    if Items[I].Weight > Items[K].Weight then
      K := I;
  end;
  writeln(S, ' ', Items[K].Id, ' ', Items[K].Code, ' ', Items[5].Code);
  for I := 0 to 3 do
    for J := 0 to 4 do
      Table[I][J] := I * J - I - J;
  S := 0;
  for I := 0 to 3 do
  begin
    for J := 0 to 4 do
      S := S * 2 + Table[I, J];
    write(S, ' ');
  end;
  writeln;
end.
