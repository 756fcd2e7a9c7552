program RaisedObjects;

// When an exception object is freed: as its handler ends, as a new exception leaves its handler,
// and not while it is raised again.
type
  ENoisy = class(TObject)
    Name: Integer;
    constructor Create(N: Integer);
    destructor Destroy; override;
  end;

constructor ENoisy.Create(N: Integer);
begin
  Name := N;
  WriteLn('create ', N);
end;

destructor ENoisy.Destroy;
begin
  WriteLn('destroy ', Name);
  inherited Destroy;
end;

procedure Replaced;
begin
  try
    try
      raise ENoisy.Create(2);
    except
      on E: ENoisy do
      begin
        WriteLn('replacing ', E.Name);
        raise ENoisy.Create(E.Name + 1);
      end;
    end;
  except
    on E: ENoisy do WriteLn('handling ', E.Name);
  end;
end;

procedure Reraised;
begin
  try
    try
      raise ENoisy.Create(4);
    except
      WriteLn('reraising');
      raise;
    end;
  except
    on E: ENoisy do WriteLn('handling again ', E.Name);
  end;
end;

function Leave: Integer;
begin
  Result := 0;
  try
    raise ENoisy.Create(6);
  except
    on E: ENoisy do
    begin
      Result := E.Name;
      Exit;
    end;
  end;
end;

var
  O: ENoisy;
begin
  try
    raise ENoisy.Create(1);
  except
    on E: ENoisy do WriteLn('handling ', E.Name);
  end;
  Replaced;
  Reraised;
  O := ENoisy.Create(5);
  O.Free;
  WriteLn('left with ', Leave);
  WriteLn('done');
end.
