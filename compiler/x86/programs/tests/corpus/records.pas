program Records;
type
  TPoint = record
    X, Y: Integer;
  end;
  TBox = record
    TopLeft, BottomRight: TPoint;
    Tag: Char;
  end;
  TRow = array[1..5] of Integer;
  TGrid = array[0..2, 0..3] of Integer;
var
  P: TPoint;
  B: TBox;
  R: TRow;
  G: TGrid;
  I, J: Integer;

function Area(const Box: TBox): Integer;
begin
  Area := (Box.BottomRight.X - Box.TopLeft.X) * (Box.BottomRight.Y - Box.TopLeft.Y);
end;

procedure Grow(var Box: TBox; By: Integer);
begin
  Box.BottomRight.X := Box.BottomRight.X + By;
  Box.BottomRight.Y := Box.BottomRight.Y + By;
end;

begin
  P.X := 3;
  P.Y := 4;
  B.TopLeft := P;
  B.BottomRight.X := 10;
  B.BottomRight.Y := 20;
  B.Tag := 'b';
  writeln(Area(B), ' ', B.Tag);
  Grow(B, 5);
  writeln(Area(B), ' ', B.BottomRight.X, ' ', B.TopLeft.Y);
  for I := 1 to 5 do
    R[I] := I * I;
  for I := 5 downto 1 do
    write(R[I], ' ');
  writeln;
  for I := 0 to 2 do
    for J := 0 to 3 do
      G[I, J] := I * 10 + J;
  writeln(G[2, 3], ' ', G[1, 0], ' ', G[0, 2]);
end.
