program Strings;
var
  S: string[20];
  T: ShortString;
  I: Integer;
  L, M: string;

function Shout(const A: string): string;
begin
  Shout := '<' + A + '!';
end;

function Exclaim(const A: string): string;
begin
  Exclaim := A + '!'
end;

function Twice(A: string): string;
begin
  A := A + A;
  Twice := A;
end;

procedure Append(var A: string; const B: string; C: Char);
begin
  A := A + B + C;
end;

function Describe(N: Integer): string;
begin
  if N < 0 then
    Describe := 'negative'
  else if N = 0 then
    Describe := 'zero'
  else
    Describe := 'positive';
end;

// The string's address and the count go to the callee's two registers.
procedure Show(const A: ShortString; N: Integer);
begin
  writeln(A, ' ', N);
end;

procedure Shows;
var K: Integer;
begin
  S := 'ab';
  K := 3;
  Show(S, K);
end;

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
  L := S;
  L := L + '-' + T + '-' + S;
  writeln(L, ' ', Length(L));
  M := L;
  M := M + '+';
  writeln(L);
  writeln(M);
  M := Shout(S);
  writeln(M, ' ', Twice('ab'));
  if Twice(L) = L + L then
    writeln('doubled');
  writeln(Exclaim(S), ' ', Twice('ab'), ' ', Twice(L) = L + L);
  L := '';
  for I := 1 to 3 do
    Append(L, Describe(I - 2), ',');
  writeln(L, ' ', Length(L));
  writeln(Copy(L, 1, 8), '|', Copy(L, 10, 4), '|', Copy(L, 20, 10), '|', Copy(L, 40, 2), '|');
  writeln(Pos('zero', L), ' ', Pos('x', L), ' ', Pos('positive', L));
  M := Describe(1) + Chr(Ord('0') + 1);
  L := M;
  M := '';
  writeln(L, ' ', Length(M));
  M := L;
  L := Describe(-1) + ',' + Describe(0) + ',' + Describe(2) + ',';
  if L > M then writeln('L after M') else writeln('L before M');
  if M <> 'positive1' then writeln('differ') else writeln('same');
  if 'abc' < 'abd' then writeln('abc first');
  T := L;
  S := L;
  writeln(T, ' ', S, ' ', Length(S));
  Shows;
end.
