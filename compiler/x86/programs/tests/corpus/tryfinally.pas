program TryFinally;
var
  Steps: Integer;

procedure Step;
begin
  try
    Steps := Steps + 1;
    write('body ');
  finally
    Steps := Steps + 10;
    writeln('finally');
  end;
end;

begin
  Steps := 0;
  Step;
  Step;
  writeln(Steps);
end.
