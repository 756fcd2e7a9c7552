program Sorting;
const
  N = 20;
type
  TList = array[1..N] of Integer;
var
  Seed: Integer;
  Data, Copy: TList;
  Sieve: array[2..200] of Boolean;
  I, J, Count, Swaps: Integer;

function NextRandom: Integer;
begin
  Seed := (Seed * 1103 + 12345) mod 65536;
  NextRandom := Seed mod 1000 - 500;
end;

procedure BubbleSort(var A: TList; var Swaps: Integer);
var
  I, J, T: Integer;
  Swapped: Boolean;
begin
  Swaps := 0;
  for I := N downto 2 do
  begin
    Swapped := False;
    for J := 1 to I - 1 do
      if A[J] > A[J + 1] then
      begin
        T := A[J];
        A[J] := A[J + 1];
        A[J + 1] := T;
        Swapped := True;
        Inc(Swaps);
      end;
    if not Swapped then
      Break;
  end;
end;

procedure InsertionSort(var A: TList);
var
  I, J, Key: Integer;
begin
  for I := 2 to N do
  begin
    Key := A[I];
    J := I - 1;
    while (J >= 1) and (A[J] < Key) do
    begin
      A[J + 1] := A[J];
      Dec(J);
    end;
    A[J + 1] := Key;
  end;
end;

procedure Show(const A: TList);
var
  I: Integer;
begin
  for I := 1 to N do
    write(A[I], ' ');
  writeln;
end;

begin
  Seed := 42;
  for I := 1 to N do
    Data[I] := NextRandom;
  Copy := Data;
  Show(Data);
  BubbleSort(Data, Swaps);
  Show(Data);
  writeln(Swaps);
  InsertionSort(Copy);
  Show(Copy);
  for I := 2 to 200 do
    Sieve[I] := True;
  for I := 2 to 14 do
    if Sieve[I] then
    begin
      J := I * I;
      while J <= 200 do
      begin
        Sieve[J] := False;
        J := J + I;
      end;
    end;
  Count := 0;
  for I := 2 to 200 do
    if Sieve[I] then
    begin
      Inc(Count);
      if Count mod 10 = 0 then
        write(I, ' ');
    end;
  writeln;
  writeln(Count);
end.
