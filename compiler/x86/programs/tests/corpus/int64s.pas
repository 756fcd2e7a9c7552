program Int64s;
var
  A, B, C: Int64;
  U, V: UInt64;
  N: Integer;

function Product(X, Y: Int64): Int64;
begin
  Product := X * Y;
end;

begin
  A := 123456789012;
  B := -9876;
  writeln(A * B, ' ', B * B, ' ', A * 3, ' ', -7 * B);
  writeln(A div B, ' ', A mod B, ' ', -A div B, ' ', -A mod B);
  writeln(A div 1000, ' ', A mod 1000, ' ', -A div 1000, ' ', -A mod 1000);
  writeln(A div -1000, ' ', A mod -1000, ' ', B div 7, ' ', B mod 7);
  writeln(Sqr(B), ' ', Abs(B), ' ', Abs(A));
  C := 5000000000;
  writeln(C div 3, ' ', C mod 3, ' ', C div C, ' ', C mod C);
  writeln(Product(-4000000, 2500000), ' ', Product(-3, -1234567890123));
  C := 1;
  for N := 1 to 20 do
    C := C * N;
  writeln('20! = ', C);
  while C > 0 do
  begin
    write(C mod 1000, ' ');
    C := C div 1000;
  end;
  writeln;
  A := 7;
  A := A * 1000000007;
  A := A * 3;
  writeln(A);
  N := 40;
  writeln(Int64(1) shl N, ' ', A shr 3, ' ', A shl (N - 30), ' ', (A shl 20) shr N);
  U := 9000000000000000000;
  V := 1000000007;
  writeln(U div V, ' ', U mod V, ' ', U div 3);
  U := 18000000000000000000;
  V := 4000000000000000000;
  writeln(U, ' ', U div V, ' ', U mod V, ' ', U div 7, ' ', U mod 1000000007);
  A := -9000000000000000000;
  B := 2000000000000000000;
  writeln(A div B, ' ', A mod B, ' ', A div -B, ' ', A mod -B, ' ', -A div -B);
end.
