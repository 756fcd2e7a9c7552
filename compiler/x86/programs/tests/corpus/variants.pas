program Variants;
type
  TKind = (kCircle, kRect, kTriangle);
  TShape = record
    Id: Integer;
    case Kind: TKind of
      kCircle: (Radius: Integer);
      kRect: (Width, Height: Integer);
      kTriangle: (A, B, C: Integer);
  end;
  TOverlay = record
    case Integer of
      0: (Whole: Cardinal);
      1: (Low, High: Word);
      2: (Bytes: array[0..3] of Byte);
  end;
  TPair = record
    Name: string[6];
    Value: Integer;
  end;
const
  Primes: array[0..5] of Integer = (2, 3, 5, 7, 11, 13);
  Origin: TPair = (Name: 'zero'; Value: 0);
  Pairs: array[1..3] of TPair = ((Name: 'one'; Value: 1), (Name: 'two'; Value: 2), (Name: 'three'; Value: 3));
  Limit: Integer = 40;
  Letters: array[Boolean] of Char = ('n', 'y');
  Grid: array[0..1, 0..2] of Byte = ((1, 2, 3), (4, 5, 6));

function Measure(const S: TShape): Integer;
begin
  case S.Kind of
    kCircle: Measure := 3 * S.Radius * S.Radius;
    kRect: Measure := S.Width * S.Height;
    kTriangle: Measure := S.A + S.B + S.C;
  else
    Measure := -1;
  end;
end;

var
  Shapes: array[1..3] of TShape;
  O: TOverlay;
  I, S: Integer;
begin
  Shapes[1].Kind := kCircle;
  Shapes[1].Radius := 4;
  Shapes[2].Kind := kRect;
  Shapes[2].Width := 6;
  Shapes[2].Height := 7;
  Shapes[3].Kind := kTriangle;
  Shapes[3].A := 3;
  Shapes[3].B := 4;
  Shapes[3].C := 5;
  for I := 1 to 3 do
  begin
    Shapes[I].Id := I * 10;
    write(Shapes[I].Id, '=', Measure(Shapes[I]), ' ');
  end;
  writeln;
  O.Whole := 305419896;
  writeln(O.Low, ' ', O.High, ' ', O.Bytes[0], ' ', O.Bytes[3]);
  O.Bytes[1] := 0;
  writeln(Int64(O.Whole));
  S := 0;
  for I := Low(Primes) to High(Primes) do
    S := S + Primes[I] * I;
  writeln(S, ' ', Origin.Name, ' ', Origin.Value);
  for I := 1 to 3 do
    write(Pairs[I].Name, ':', Pairs[I].Value * Limit, ' ');
  writeln;
  Limit := Limit + 2;
  writeln(Limit, ' ', Letters[Limit > 41], Letters[Limit < 0], ' ', Grid[1, 2], ' ', Grid[0, 1]);
end.
