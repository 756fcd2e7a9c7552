program Mutual;
var
  Steps: Integer;

function IsOdd(N: Integer): Boolean; forward;

function IsEven(N: Integer): Boolean;
begin
  Steps := Steps + 1;
  if N = 0 then
    IsEven := True
  else
    IsEven := IsOdd(N - 1);
end;

function IsOdd(N: Integer): Boolean;
begin
  Steps := Steps + 1;
  if N = 0 then
    IsOdd := False
  else
    IsOdd := IsEven(N - 1);
end;

function Male(N: Integer): Integer; forward;

function Female(N: Integer): Integer;
begin
  if N = 0 then
    Female := 1
  else
    Female := N - Male(Female(N - 1));
end;

function Male(N: Integer): Integer;
begin
  if N = 0 then
    Male := 0
  else
    Male := N - Female(Male(N - 1));
end;

procedure CountDown(N: Integer; var Total: Integer); forward;

procedure Tick(N: Integer; var Total: Integer);
begin
  Total := Total + N * 3;
  if N > 0 then
    CountDown(N - 1, Total);
end;

procedure CountDown(N: Integer; var Total: Integer);
begin
  Total := Total - N;
  if N > 0 then
    Tick(N - 1, Total);
end;

var
  I, Total: Integer;
begin
  Steps := 0;
  for I := 0 to 9 do
    write(IsEven(I), ' ');
  writeln(Steps);
  writeln(IsOdd(77), ' ', IsEven(100), ' ', Steps);
  for I := 0 to 15 do
    write(Female(I), ' ');
  writeln;
  for I := 0 to 15 do
    write(Male(I), ' ');
  writeln;
  Total := 0;
  Tick(20, Total);
  writeln(Total);
  Total := 5;
  CountDown(13, Total);
  writeln(Total);
end.
