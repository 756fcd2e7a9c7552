program CtorFail;

// An exception raised in a constructor: the destructor runs before a handler outside takes it.
type
  EStop = class(TObject)
  end;
  TPart = class(TObject)
    N: Integer;
    constructor Create(AN: Integer);
    destructor Destroy; override;
  end;
  TWhole = class(TPart)
    constructor Create(AN: Integer);
  end;

constructor TPart.Create(AN: Integer);
begin
  N := AN;
  WriteLn('part ', N);
  if N > 2 then raise EStop.Create;
end;

destructor TPart.Destroy;
begin
  WriteLn('destroy ', N);
  inherited Destroy;
end;

constructor TWhole.Create(AN: Integer);
begin
  inherited Create(AN);
  WriteLn('whole ', N);
  if N > 1 then raise EStop.Create;
end;

var
  I: Integer;
  P: TPart;
begin
  for I := 1 to 3 do
    try
      P := TWhole.Create(I);
      WriteLn('made ', P.N);
      P.Free;
    except
      on E: EStop do WriteLn('stopped at ', I);
    end;
  WriteLn('done');
end.
