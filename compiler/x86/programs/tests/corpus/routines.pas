program Routines;
var
  Counter: Integer;

procedure Swap(var A, B: Integer);
var
  T: Integer;
begin
  T := A;
  A := B;
  B := T;
end;

function Twice(X: Integer): Integer;
begin
  Twice := X * 2;
end;

function SumTo(N: Integer): Integer;
var
  Total: Integer;

  procedure Add(V: Integer);
  begin
    Total := Total + V;
    Counter := Counter + 1;
  end;

var
  I: Integer;
begin
  Total := 0;
  for I := 1 to N do
    Add(I);
  SumTo := Total;
end;

function Fib(N: Integer): Integer;
begin
  if N < 2 then
    Fib := N
  else
    Fib := Fib(N - 1) + Fib(N - 2);
end;

function Gcd(A, B: Integer): Integer;
begin
  if B = 0 then
    Gcd := A
  else
    Gcd := Gcd(B, A mod B);
end;

var
  X, Y: Integer;
begin
  X := 1;
  Y := 2;
  Swap(X, Y);
  writeln(X, ' ', Y, ' ', Twice(21));
  Counter := 0;
  writeln(SumTo(100), ' ', Counter);
  writeln(Fib(20), ' ', Gcd(1071, 462));
end.
