program DivZero;

// A division by zero that nothing handles: the finally part runs, then run-time error 200.
var
  A, B, I: Integer;
begin
  A := 7;
  B := 3;
  try
    for I := 1 to 4 do
    begin
      B := B - 1;
      WriteLn(A div B);
    end;
  finally
    WriteLn('finally');
  end;
  WriteLn('not reached');
end.
