program Unhandled;

type
  EMine = class(TObject)
  end;

procedure Fail;
begin
  try
    WriteLn('raising');
    raise EMine.Create;
  finally
    WriteLn('inner finally');
  end;
end;

begin
  WriteLn('before');
  try
    try
      try
        Fail;
      finally
        WriteLn('outer finally');
      end;
    except
      on E: EMine do
      begin
        WriteLn('handled once');
        raise;
      end;
    end;
  finally
    WriteLn('finally after the raise');
  end;
  WriteLn('not reached');
end.
