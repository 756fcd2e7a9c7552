program Chars;
var
  C: AnsiChar;
  I, Vowels, Sum: Integer;
  Line: string[40];
  Upper: string[40];
  Counts: array['a'..'z'] of Integer;

function ToUpper(C: AnsiChar): AnsiChar;
begin
  if (C >= 'a') and (C <= 'z') then
    ToUpper := AnsiChar(Ord(C) - Ord('a') + Ord('A'))
  else
    ToUpper := C;
end;

function Rot13(C: AnsiChar): AnsiChar;
begin
  if (C >= 'a') and (C <= 'z') then
    Rot13 := AnsiChar((Ord(C) - Ord('a') + 13) mod 26 + Ord('a'))
  else if (C >= 'A') and (C <= 'Z') then
    Rot13 := AnsiChar((Ord(C) - Ord('A') + 13) mod 26 + Ord('A'))
  else
    Rot13 := C;
end;

begin
  for C := 'a' to 'z' do
    Counts[C] := 0;
  Line := 'the quick brown fox jumps over the lazy dog';
  Vowels := 0;
  Sum := 0;
  Upper := '';
  for I := 1 to Length(Line) do
  begin
    C := Line[I];
    Sum := Sum + Ord(C);
    if C in ['a', 'e', 'i', 'o', 'u'] then
      Inc(Vowels);
    if C <> ' ' then
      Inc(Counts[C]);
    write(Rot13(C));
  end;
  writeln;
  writeln(Length(Line), ' ', Vowels, ' ', Sum);
  for C := 'a' to 'z' do
    if Counts[C] > 1 then
      write(C, Counts[C], ' ');
  writeln;
  for I := 1 to Length(Line) do
    write(ToUpper(Line[I]));
  writeln;
  C := 'A';
  Inc(C, 5);
  write(C);
  Dec(C);
  write(C, Succ(C), Pred(C), AnsiChar(Ord(C) + 10));
  writeln;
  for I := 0 to 9 do
    write(AnsiChar(Ord('0') + I));
  writeln;
  writeln(Ord('z') - Ord('a'), ' ', Ord(High(AnsiChar)), ' ', Ord(Low(AnsiChar)), ' ', 'b' > 'a', ' ', AnsiChar(65));
end.
