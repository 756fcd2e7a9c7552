program exceptions;

type
  EMine = class(TObject)
    Code: Integer;
    constructor Create(ACode: Integer);
  end;
  EOther = class(EMine)
  end;
  EUnrelated = class(TObject)
  end;

constructor EMine.Create(ACode: Integer);
begin
  Code := ACode;
end;

procedure Thrower(N: Integer);
begin
  WriteLn('thrower ', N);
  if N = 1 then raise EMine.Create(10);
  if N = 2 then raise EOther.Create(20);
  if N = 3 then raise EUnrelated.Create;
  WriteLn('no raise');
end;

procedure Handle(N: Integer);
begin
  try
    Thrower(N);
    WriteLn('after thrower');
  except
    on E: EOther do WriteLn('other ', E.Code);
    on E: EMine do WriteLn('mine ', E.Code);
  else
    WriteLn('anything else');
  end;
end;

procedure Finals(N: Integer);
begin
  try
    try
      Thrower(N);
    finally
      WriteLn('finally ', N);
    end;
    WriteLn('not reached ', N);
  except
    WriteLn('bare except ', N);
  end;
end;

procedure Reraise;
begin
  try
    try
      raise EMine.Create(30);
    except
      on E: EMine do
      begin
        WriteLn('inner ', E.Code);
        raise;
      end;
    end;
  except
    on E: EMine do WriteLn('outer ', E.Code);
  end;
end;

function Leave(N: Integer): Integer;
begin
  Result := 0;
  try
    Thrower(N);
  except
    on E: EMine do
    begin
      Result := E.Code;
      Exit;
    end;
  end;
  Result := -1;
end;

// Two finally parts run on the way out, innermost first, before the handler two calls up.
procedure Deep(N: Integer);
begin
  try
    try
      Thrower(N);
    finally
      WriteLn('deep inner finally');
    end;
  finally
    WriteLn('deep outer finally');
  end;
end;

procedure Middle;
begin
  try
    Deep(2);
  finally
    WriteLn('middle finally');
  end;
end;

// A new exception raised in a handler replaces the one being handled.
procedure Replace;
begin
  try
    try
      raise EMine.Create(40);
    except
      on E: EMine do
      begin
        WriteLn('replacing ', E.Code);
        raise EOther.Create(E.Code + 1);
      end;
    end;
  except
    on E: EOther do WriteLn('replaced by ', E.Code);
  end;
end;

// Protected blocks inside a handler, and a handler inside a finally part.
procedure Inside;
begin
  try
    raise EMine.Create(50);
  except
    on E: EMine do
    begin
      try
        try
          raise EOther.Create(E.Code + 5);
        finally
          WriteLn('finally in handler');
        end;
      except
        on F: EOther do WriteLn('inner handler ', F.Code, ' outer ', E.Code);
      end;
      WriteLn('still handling ', E.Code);
    end;
  end;
  try
    WriteLn('protected');
  finally
    try
      raise EUnrelated.Create;
    except
      WriteLn('handled in finally');
    end;
  end;
end;

// A nested routine raises; its caller's frame handles it.
procedure Outer(N: Integer);
var Local: Integer;

  procedure Nested;
  begin
    Local := Local + N;
    if Local > 5 then raise EMine.Create(Local);
  end;

begin
  Local := 0;
  try
    while True do Nested;
  except
    on E: EMine do WriteLn('nested raised ', E.Code, ' local ', Local);
  end;
end;

// Exit, Break and Continue out of protected parts run their finally parts on the way.
function Guarded(N: Integer): Integer;
var I: Integer;
begin
  Result := 0;
  for I := 1 to 10 do
  begin
    try
      if I = 2 then Continue;
      if I > N then Break;
      Result := Result + I;
      if Result > 12 then Exit;
    finally
      WriteLn('guard ', I);
    end;
  end;
  Result := -Result;
end;

var
  I, Count: Integer;
begin
  for I := 0 to 3 do Handle(I);
  Finals(1);
  Finals(0);
  Reraise;
  WriteLn('leave ', Leave(1), ' ', Leave(0));
  Count := 0;
  for I := 1 to 5 do
  begin
    try
      if I = 3 then raise EOther.Create(I);
      Count := Count + I;
    except
      on E: EMine do
      begin
        WriteLn('break at ', E.Code);
        Break;
      end;
    end;
  end;
  WriteLn('count ', Count);
  for I := 1 to 4 do
  begin
    try
      if Odd(I) then raise EMine.Create(I);
      WriteLn('even ', I);
    except
      on E: EMine do
      begin
        WriteLn('continue at ', E.Code);
        Continue;
      end;
    end;
    WriteLn('after try ', I);
  end;
  try
    Middle;
  except
    on E: EOther do WriteLn('middle raised ', E.Code);
  end;
  Replace;
  Inside;
  Outer(2);
  Outer(3);
  Count := Guarded(3);
  WriteLn('guarded ', Count);
  Count := Guarded(9);
  WriteLn('guarded ', Count);
  try
    WriteLn('in try');
  finally
    WriteLn('normal finally');
  end;
  WriteLn('done');
end.
