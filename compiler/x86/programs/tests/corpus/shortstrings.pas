program ShortStrings;
var
  S: string[20];
  U: string[8];
  T: ShortString;
  W: string[20];
begin
  T := 'hello, world';
  S := T;
  writeln(S);
  writeln(Length(S), ' ', S[1], S[Length(S)]);
  U := T;
  writeln(U, ' ', Length(U));
  W := 'bcdef';
  S := W;
  writeln(S, ' ', Length(S));
  if S = W then
    writeln('equal');
  W := 'bcdeg';
  if S < W then
    writeln('less');
  if W > S then
    writeln('greater');
  if S >= W then
    writeln('wrong');
  W := 'bcd';
  if S > W then
    writeln('longer');
  if not (S = W) then
    writeln('differ');
  W := '';
  if W < S then
    writeln('empty first');
end.
