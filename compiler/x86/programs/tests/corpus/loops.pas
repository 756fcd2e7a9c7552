program Loops;
var
  I, J, Sum: Integer;
begin
  Sum := 0;
  for I := 1 to 10 do
    Sum := Sum + I;
  writeln(Sum);
  for I := 10 downto 7 do
    write(I, ' ');
  writeln;
  I := 0;
  while I < 5 do
  begin
    I := I + 1;
    if I = 2 then
      continue;
    write(I);
  end;
  writeln;
  J := 100;
  repeat
    J := J div 2;
    write(J, ' ');
    if J < 10 then
      break;
  until J = 0;
  writeln;
  Sum := 0;
  for I := 1 to 5 do
    for J := I to 5 do
      Sum := Sum + I * J;
  writeln(Sum);
end.
