program Walk;
type
  TPoint = record
    X, Y: Integer;
  end;
  TRow = array[1..5] of Integer;
var
  P: TPoint;
  R: TRow;
  I, Total: Integer;

function Square(N: Integer): Integer;
begin
  Square := N * N;
end;

function Fact(N: Integer): Integer;
begin
  if N <= 1 then
    Fact := 1
  else
    Fact := N * Fact(N - 1);
end;

function SumTo(Limit: Integer): Integer;
var
  Acc, J: Integer;

  procedure Add(K: Integer);
  begin
    Acc := Acc + K;
  end;

begin
  Acc := 0;
  for J := 1 to Limit do
    Add(J);
  SumTo := Acc;
end;

procedure Shift(var Q: TPoint; By: Integer);
begin
  Q.X := Q.X + By;
  Q.Y := Q.Y - By;
end;

begin
  P.X := 3;
  P.Y := 4;
  for I := 1 to 5 do
    R[I] := Square(I);
  writeln(P.X, ' ', P.Y, ' ', R[3], ' ', R[5]);
  Shift(P, 2);
  writeln(P.X, ' ', P.Y);
  Total := SumTo(4);
  writeln(Total);
  writeln(Fact(5));
  Total := Total + 1;
  writeln(Total);
end.
