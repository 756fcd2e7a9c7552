program WithDo;
type
  TDate = record
    Day, Month, Year: Integer;
  end;
  TPerson = record
    Initial: Char;
    Born: TDate;
    Score: Integer;
  end;
var
  People: array[1..3] of TPerson;
  P: TPerson;
  D: TDate;
  I, Total: Integer;

procedure Bump(var Person: TPerson; By: Integer);
begin
  with Person, Born do
  begin
    Score := Score + By;
    Day := Day + 1;
    if Day > 28 then
    begin
      Day := 1;
      Month := Month + 1;
    end;
  end;
end;

begin
  with D do
  begin
    Day := 27;
    Month := 2;
    Year := 1990;
  end;
  for I := 1 to 3 do
    with People[I] do
    begin
      Initial := Chr(Ord('K') + I);
      Born := D;
      Born.Year := Born.Year + I * 3;
      Score := I * 11;
    end;
  Bump(People[2], 5);
  Bump(People[2], 6);
  Bump(People[3], -4);
  Total := 0;
  for I := 1 to 3 do
    with People[I], Born do
    begin
      writeln(Initial, ' ', Day, '.', Month, '.', Year, ' ', Score);
      Total := Total + Score * Day;
    end;
  writeln(Total);
  P := People[1];
  with P.Born do
    Year := Year - 100;
  with P do
    writeln(Initial, ' ', Born.Year, ' ', People[1].Born.Year);
end.
