program StringArrays;
type
  TNames = array[1..3] of string;
  TPerson = record
    Name: string;
    Age: Integer;
    City: string;
  end;
var
  Names: TNames;
  People: array[1..2] of TPerson;
  P: TPerson;
  I: Integer;
  Grid: array[1..2, 1..2] of string;

procedure Locals(N: Integer);
var
  Words: array[0..2] of string;
  J: Integer;
begin
  for J := 0 to 2 do
    Words[J] := Chr(Ord('a') + J + N) + '-' + Names[J + 1];
  for J := 0 to 2 do
    write(Words[J], ' ');
  writeln;
end;

procedure Show(R: TPerson);
begin
  R.Age := R.Age + 1;
  R.City := R.City + '.';
  writeln(R.Name, ' ', R.Age, ' ', R.City);
end;

procedure Copies;
var
  Saved: TNames;
  K: Integer;
begin
  Saved := Names;
  Saved[2] := Saved[2] + '+';
  for K := 1 to 3 do
    write(Saved[K], '/', Names[K], ' ');
  writeln;
end;

procedure Crowd;
var
  Group: array[1..2] of TPerson;
  K: Integer;
begin
  for K := 1 to 2 do
  begin
    Group[K] := People[3 - K];
    Group[K].City := Group[K].City + '*';
  end;
  for K := 1 to 2 do
    write(Group[K].Name, '@', Group[K].City, ' ');
  writeln;
end;

procedure LocalRecord;
var
  Q: TPerson;
begin
  Q := People[1];
  Q.Name := Q.Name + '!';
  writeln(Q.Name, ' ', Q.Age, ' ', Q.City, ' ', People[1].Name);
end;

begin
  Names[1] := 'one';
  Names[2] := 'two';
  Names[3] := Names[1] + Names[2];
  for I := 1 to 3 do
    writeln(I, ' ', Names[I], ' ', Length(Names[I]));
  People[1].Name := 'Ann';
  People[1].Age := 31;
  People[1].City := 'Oslo';
  People[2].Name := 'Bob' + Names[1];
  People[2].Age := 42;
  People[2].City := People[1].City + '/' + Names[2];
  P := People[2];
  People[2].Name := 'Bo';
  writeln(P.Name, ' ', P.Age, ' ', P.City, ' ', People[2].Name);
  Locals(0);
  Locals(3);
  LocalRecord;
  Show(People[1]);
  writeln(People[1].Age, ' ', People[1].City);
  Copies;
  Crowd;
  for I := 1 to 2 do
  begin
    Grid[I, 1] := Names[I] + '.1';
    Grid[I, 2] := Grid[I, 1] + '.2';
  end;
  writeln(Grid[1, 1], ' ', Grid[1, 2], ' ', Grid[2, 1], ' ', Grid[2, 2]);
  Names[2] := '';
  writeln(Names[1], '|', Names[2], '|', Names[3]);
end.
