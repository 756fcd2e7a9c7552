program Sets;
type
  TDigit = 0..9;
  TDigits = set of TDigit;
var
  Evens, Small, Both: TDigits;
  D: TDigit;
  C: Char;
  Vowels: set of Char;
begin
  Evens := [0, 2, 4, 6, 8];
  Small := [0..4];
  Both := Evens * Small;
  for D := 0 to 9 do
    if D in Both then
      write(D);
  writeln;
  Both := Evens + Small;
  for D := 0 to 9 do
    if D in Both then
      write(D);
  writeln;
  Both := Evens - Small;
  for D := 0 to 9 do
    if D in Both then
      write(D);
  writeln;
  Vowels := ['a', 'e', 'i', 'o', 'u'];
  for C := 'a' to 'j' do
    if C in Vowels then
      write(C)
    else
      write('.');
  writeln;
  writeln(3 in Small, ' ', 7 in Small);
end.
