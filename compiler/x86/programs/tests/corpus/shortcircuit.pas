program ShortCircuit;
var
  Calls: Integer;
  I, Hits: Integer;
  A: array[1..5] of Integer;

function Check(Tag: Char; Value: Boolean): Boolean;
begin
  Calls := Calls + 1;
  write(Tag);
  Check := Value;
end;

function Positive(N: Integer): Boolean;
begin
  Calls := Calls + 1;
  Positive := N > 0;
end;

begin
  Calls := 0;
  if Check('a', False) and Check('b', True) then
    writeln('wrong');
  if Check('c', True) or Check('d', True) then
    writeln('or taken');
  if Check('e', True) and Check('f', False) then
    writeln('wrong')
  else
    writeln('and not taken');
  if (Check('g', False) or Check('h', False)) or (Check('i', True) and Check('j', True)) then
    writeln('mixed taken');
  if not (Check('k', True) and Check('l', False)) then
    writeln('not taken');
  writeln;
  writeln(Calls);
  A[1] := 3;
  A[2] := -1;
  A[3] := 4;
  A[4] := 0;
  A[5] := 9;
  Hits := 0;
  Calls := 0;
  I := 1;
  while (I <= 5) and Positive(A[I]) do
  begin
    Hits := Hits + A[I];
    I := I + 1;
  end;
  writeln(I, ' ', Hits, ' ', Calls);
  Calls := 0;
  Hits := 0;
  for I := 1 to 5 do
    if (A[I] <> 0) and (12 mod A[I] = 0) then
      Hits := Hits + 1;
  writeln(Hits);
  for I := 1 to 5 do
    if (I > 2) or Positive(A[I]) then
      write(I, ' ');
  writeln(Calls);
  writeln(Check('x', True) xor Check('y', True));
end.
