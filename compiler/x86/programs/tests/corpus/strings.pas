program Strings;
var
  S: string[20];
  T: ShortString;
  I: Integer;
begin
  S := 'hello';
  T := S + ', world';
  writeln(T);
  writeln(Length(T), ' ', T[1], T[Length(T)]);
  S := '';
  for I := 1 to 5 do
    S := S + Chr(Ord('a') + I);
  writeln(S, ' ', Length(S));
  if S = 'bcdef' then
    writeln('equal');
  if S < 'bcdeg' then
    writeln('less');
end.
