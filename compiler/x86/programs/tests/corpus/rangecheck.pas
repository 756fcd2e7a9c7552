program RangeCheck;
{$R+}
var
  A: array[1..5] of Integer;
  I: Integer;
begin
  for I := 1 to 5 do
    A[I] := I * I;
  I := 3;
  while I <= 6 do
  begin
    writeln(A[I]);
    I := I + 1;
  end;
end.
