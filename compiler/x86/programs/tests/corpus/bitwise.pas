program Bitwise;
var
  I, J: Integer;
  C, D: Cardinal;
  B, E: Byte;
  L, M: Int64;
  K: Integer;

function PopCount(V: Cardinal): Integer;
var
  N: Integer;
begin
  N := 0;
  while V <> 0 do
  begin
    N := N + Integer(V and 1);
    V := V shr 1;
  end;
  PopCount := N;
end;

begin
  I := 1234;
  J := 5678;
  writeln(I and J, ' ', I or J, ' ', I xor J, ' ', not I, ' ', not J);
  writeln(I shl 3, ' ', I shr 2, ' ', J shl 10, ' ', J shr 5);
  I := -100;
  writeln(I and 255, ' ', I or 7, ' ', I xor -1, ' ', not I);
  C := 4000000000;
  D := C shr 4;
  writeln(Int64(C), ' ', Int64(D));
  D := C xor 255;
  writeln(Int64(D));
  D := not C;
  writeln(Int64(D));
  D := C and $FFFF;
  writeln(Int64(D), ' ', PopCount(C), ' ', PopCount(12345));
  D := (C shl 4) or 15;
  writeln(Int64(D));
  B := 200;
  E := B shr 3;
  writeln(B, ' ', E);
  E := not B;
  writeln(E);
  E := B xor 85;
  writeln(E);
  E := (B shl 1) and 255;
  writeln(E);
  E := B or 7;
  writeln(E);
  L := 1;
  L := L shl 40;
  writeln(L);
  M := L or 12345;
  writeln(M, ' ', M and 65535, ' ', M xor L);
  M := L shr 20;
  writeln(M);
  M := not L;
  writeln(M);
  L := $123456789;
  writeln(L and $F0F0F0F0F, ' ', L shr 8, ' ', L shl 4);
  K := 0;
  for I := 0 to 30 do
    K := K xor (1 shl I);
  writeln(K);
  K := 1;
  for I := 1 to 12 do
    K := (K shl 1) or (I and 1);
  writeln(K);
end.
