program Enums;
type
  TColor = (Red, Orange, Yellow, Green, Blue, Indigo, Violet);
  TSmall = Orange..Blue;
  TDigit = 0..9;
var
  C: TColor;
  S: TSmall;
  D: TDigit;
  I, Total: Integer;
  Counts: array[TColor] of Integer;

function Warm(C: TColor): Boolean;
begin
  case C of
    Red, Orange, Yellow: Warm := True;
  else
    Warm := False;
  end;
end;

begin
  writeln(Ord(Low(TColor)), ' ', Ord(High(TColor)), ' ', Ord(Low(TSmall)), ' ', Ord(High(TSmall)));
  writeln(Ord(Succ(Red)), ' ', Ord(Pred(Violet)), ' ', Ord(Succ(Succ(Orange))));
  Total := 0;
  for C := Low(TColor) to High(TColor) do
  begin
    Counts[C] := Ord(C) * Ord(C) + 1;
    Total := Total + Counts[C];
    if Warm(C) then
      write('w', Ord(C), ' ')
    else
      write('c', Ord(C), ' ');
  end;
  writeln(Total);
  for C := High(TColor) downto Succ(Low(TColor)) do
    write(Counts[C] - Counts[Pred(C)], ' ');
  writeln;
  for S := Low(TSmall) to High(TSmall) do
    write(Ord(S), ':', Counts[S], ' ');
  writeln;
  C := Red;
  Inc(C);
  Inc(C, 3);
  writeln(Ord(C));
  Dec(C, 2);
  Dec(C);
  writeln(Ord(C));
  I := 10;
  Inc(I, 7);
  Dec(I, 30);
  Inc(I);
  writeln(I);
  D := 3;
  Inc(D, 5);
  writeln(D, ' ', Low(D), ' ', High(D));
  I := 0;
  C := Violet;
  while C > Red do
  begin
    Dec(C);
    I := I + 1;
  end;
  writeln(I, ' ', Ord(C), ' ', C = Red, ' ', Yellow < Green, ' ', Blue >= Indigo);
end.
