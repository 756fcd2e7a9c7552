program RecFuncs;
type
  TPoint = record
    X, Y: Integer;
  end;
  TRect = record
    TopLeft, BottomRight: TPoint;
    Tag: Char;
  end;
  TVec = array[1..4] of Integer;
  TGrid = array[0..2, 0..2] of Integer;

function MakePoint(X, Y: Integer): TPoint;
begin
  MakePoint.X := X;
  MakePoint.Y := Y;
end;

function AddPoints(const A, B: TPoint): TPoint;
var
  R: TPoint;
begin
  R.X := A.X + B.X;
  R.Y := A.Y + B.Y;
  AddPoints := R;
end;

function MakeRect(A, B: TPoint; Tag: Char): TRect;
begin
  MakeRect.TopLeft := A;
  MakeRect.BottomRight := B;
  MakeRect.Tag := Tag;
end;

function Area(const R: TRect): Integer;
begin
  Area := (R.BottomRight.X - R.TopLeft.X) * (R.BottomRight.Y - R.TopLeft.Y);
end;

function Squares(Base: Integer): TVec;
var
  I: Integer;
begin
  for I := 1 to 4 do
    Squares[I] := (Base + I) * (Base + I);
end;

function Reversed(const V: TVec): TVec;
var
  I: Integer;
begin
  for I := 1 to 4 do
    Reversed[I] := V[5 - I];
end;

function Identity(Scale: Integer): TGrid;
var
  I, J: Integer;
begin
  for I := 0 to 2 do
    for J := 0 to 2 do
      if I = J then
        Identity[I, J] := Scale
      else
        Identity[I, J] := I - J;
end;

var
  P, Q: TPoint;
  R: TRect;
  V, W: TVec;
  G: TGrid;
  I, J: Integer;
begin
  P := MakePoint(3, -4);
  Q := AddPoints(P, MakePoint(10, 20));
  writeln(P.X, ' ', P.Y, ' ', Q.X, ' ', Q.Y);
  R := MakeRect(P, Q, 'r');
  writeln(R.Tag, ' ', Area(R), ' ', Area(MakeRect(MakePoint(0, 0), MakePoint(5, 6), 's')));
  writeln(AddPoints(Q, Q).X, ' ', MakePoint(7, 8).Y);
  V := Squares(2);
  W := Reversed(V);
  for I := 1 to 4 do
    write(V[I], ' ', W[I], ' ');
  writeln;
  writeln(Squares(10)[3], ' ', Reversed(Squares(0))[1]);
  G := Identity(5);
  for I := 0 to 2 do
  begin
    for J := 0 to 2 do
      write(G[I, J], ' ');
    writeln;
  end;
end.
