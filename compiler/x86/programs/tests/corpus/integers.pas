program Integers;
var
  A, B, I: Integer;
  Big: Int64;
begin
  A := 1000;
  B := -37;
  writeln(A + B, ' ', A - B, ' ', A * B);
  writeln(A div 7, ' ', A mod 7);
  writeln(-A div 7, ' ', -A mod 7, ' ', A div -7, ' ', A mod -7, ' ', -A div -7, ' ', -A mod -7);
  writeln(B div 4, ' ', B mod 4);
  Big := 3000000000;
  Big := Big + A;
  writeln(Big, ' ', -Big, ' ', Big - 5000000000);
  I := 2147483647;
  writeln(I, ' ', -I - 1);
  writeln(A shl 3, ' ', A shr 2, ' ', A and 255, ' ', A or 7, ' ', A xor 1023);
  writeln(Abs(B), ' ', Sqr(B), ' ', Odd(B), ' ', Odd(A));
  writeln(Succ(A), ' ', Pred(B), ' ', Ord('A'), ' ', Chr(66));
end.
