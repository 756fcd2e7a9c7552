program OpenArrays;
var
  Data: array[1..8] of Integer;
  Small: array[0..2] of Integer;
  I: Integer;

function Sum(const A: array of Integer): Integer;
var
  I, S: Integer;
begin
  S := 0;
  for I := Low(A) to High(A) do
    S := S + A[I];
  Sum := S;
end;

function MaxOf(const A: array of Integer): Integer;
var
  I, M: Integer;
begin
  M := A[0];
  for I := 1 to High(A) do
    if A[I] > M then
      M := A[I];
  MaxOf := M;
end;

procedure Scale(var A: array of Integer; Factor: Integer);
var
  I: Integer;
begin
  for I := 0 to High(A) do
    A[I] := A[I] * Factor;
end;

procedure Show(const A: array of Integer);
var
  I: Integer;
begin
  write(Length(A), ':');
  for I := 0 to High(A) do
    write(' ', A[I]);
  writeln;
end;

function CountChars(const A: array of Char; C: Char): Integer;
var
  I, N: Integer;
begin
  N := 0;
  for I := 0 to High(A) do
    if A[I] = C then
      N := N + 1;
  CountChars := N;
end;

begin
  for I := 1 to 8 do
    Data[I] := I * I - 10;
  Small[0] := 7;
  Small[1] := -2;
  Small[2] := 11;
  Show(Data);
  Show(Small);
  writeln(Sum(Data), ' ', Sum(Small), ' ', MaxOf(Data), ' ', MaxOf(Small));
  writeln(Sum([1, 2, 3, 4]), ' ', MaxOf([-5, -3, -9]), ' ', Sum([42]));
  Show([10, 20, 30]);
  Scale(Data, 3);
  Show(Data);
  Scale(Small, -1);
  Show(Small);
  writeln(CountChars(['a', 'b', 'a', 'c', 'a'], 'a'));
end.
