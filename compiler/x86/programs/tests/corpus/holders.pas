program Holders;

var
  G0, G1, G2, G3, Sum: Integer;
  A: array[0..7] of Integer;

procedure Mix(V: Integer);
begin
  Sum := (Sum * 31 + V mod 9973) mod 1000003;
end;

function F1(X, Y: Integer): Integer;
var
  L0, L1, L2, I, J: Integer;
begin
  L0 := X mod 9973;
  L1 := Y mod 9973;
  L2 := (X - Y) mod 9973;
  I := 0;
  I := 0;
  I := 0;
  F1 := (-40 mod (-(G1 mod 13 + 31))) mod 9973;
end;

function F2(X, Y: Integer): Integer;
var
  L0, L1, L2, I, J: Integer;
begin
  L0 := X mod 9973;
  L1 := Y mod 9973;
  L2 := (X - Y) mod 9973;
  G3 := ((G2 - A[(G3 mod 8 + 8) mod 8]) * -13 + (L1 - A[(G3 mod 8 + 8) mod 8]) * -7 + Y mod (-(Y mod 13 + 14))) mod 9973;
  if G2 > A[(G1 mod 8 + 8) mod 8] then
  begin
    L1 := (0 mod (G1 mod 13 + 29) + G1 - A[(G1 mod 8 + 8) mod 8]) mod 9973;
    Mix(L1);
  end
  else
  begin
    G0 := F1(G0, G3);
    Mix(G0);
  end;
  I := 0;
  repeat
    A[(L2 mod 8 + 8) mod 8] := (-15 * G1 - A[(L0 mod 8 + 8) mod 8] div (A[(X mod 8 + 8) mod 8] mod 13 + 23) + L1 mod (A[(X mod 8 + 8) mod 8] mod 13 + 26)) mod 9973;
    Inc(I, 1);
  until (I >= 3) or (G1 < G1);
  I := 0;
  L1 := (G3 div (L0 mod 13 + 17) + 12) mod 9973;
  I := 0;
  if Y > G1 then
  begin
    G1 := (A[(G0 mod 8 + 8) mod 8] * -17 + (-11 - X) * -11) mod 9973;
    Mix(G1);
  end
  else
  begin
    L2 := (X div (G0 mod 13 + 33) - A[(G3 mod 8 + 8) mod 8] * A[(X mod 8 + 8) mod 8] + Y - G0 mod (G1 mod 13 + 23)) mod 9973;
    Mix(L2);
  end;
  F2 := (Y + (35 - -39) * -1) mod 9973;
end;

begin
  writeln(F2(-9, -1), ' ', G0, ' ', G1, ' ', G3);
end.

