program Cases;

function Name(N: Integer): Char;
begin
  case N of
    0: Name := 'z';
    1, 2: Name := 's';
    3..9: Name := 'd';
    100: Name := 'h';
  else
    Name := '?';
  end;
end;

var
  I: Integer;
  C: Char;
begin
  for I := -1 to 11 do
    write(Name(I));
  writeln(Name(100));
  for C := 'a' to 'e' do
    case C of
      'a', 'e': write('V');
      'b'..'d': write('c');
    end;
  writeln;
end.
