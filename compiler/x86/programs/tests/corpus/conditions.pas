program Conditions;
var
  I, J, K, Found, Steps: Integer;
  Grid: array[1..6, 1..6] of Integer;
  Done: Boolean;

function FindPair(Target: Integer; var FI, FJ: Integer): Boolean;
var
  I, J: Integer;
begin
  FindPair := False;
  for I := 1 to 6 do
    for J := 1 to 6 do
      if Grid[I, J] = Target then
      begin
        FI := I;
        FJ := J;
        FindPair := True;
        Exit;
      end;
  FI := -1;
end;

function Collatz(N: Integer): Integer;
var
  Steps: Integer;
begin
  Steps := 0;
  repeat
    if N mod 2 = 0 then
      N := N div 2
    else
      N := 3 * N + 1;
    Inc(Steps);
  until (N = 1) or (Steps >= 100);
  Collatz := Steps;
end;

procedure Triple(Limit: Integer);
var
  A, B, C: Integer;
begin
  for A := 1 to Limit do
    for B := A to Limit do
    begin
      C := B;
      while (C <= Limit) and (C * C <= A * A + B * B) do
      begin
        if (C * C = A * A + B * B) and (A + B + C > 20) then
        begin
          writeln(A, ' ', B, ' ', C);
          Exit;
        end;
        Inc(C);
      end;
    end;
  writeln('none');
end;

begin
  for I := 1 to 6 do
    for J := 1 to 6 do
      Grid[I, J] := I * 7 + J * J - 10;
  writeln(FindPair(41, I, J), ' ', I, ' ', J);
  writeln(FindPair(1000, I, J), ' ', I);
  writeln(FindPair(Grid[5, 2], I, J), ' ', I, ' ', J);
  for I := 1 to 12 do
    write(Collatz(I), ' ');
  writeln(Collatz(27));
  Triple(30);
  Triple(4);
  Found := 0;
  Steps := 0;
  Done := False;
  I := 0;
  while not Done and (I < 10) do
  begin
    Inc(I);
    J := 0;
    repeat
      Inc(J);
      Inc(Steps);
      if (I * J > 30) and ((I + J) mod 3 = 0) then
      begin
        Found := I * 100 + J;
        Done := True;
      end;
    until Done or (J >= I) or ((J > 4) and not Odd(I));
  end;
  writeln(Found, ' ', Steps, ' ', I, ' ', J);
  K := 0;
  for I := 1 to 10 do
  begin
    for J := 1 to 10 do
    begin
      if J > I then
        Break;
      if (I + J) mod 4 = 0 then
        Continue;
      K := K + I * J;
    end;
    if K > 500 then
      Break;
  end;
  writeln(K, ' ', I, ' ', J);
end.
