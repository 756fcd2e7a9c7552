program Overflow;
{$Q+}
var
  I, Step: Int64;
begin
  I := 9223372036854775000;
  Step := 300;
  writeln(I);
  I := I + Step;
  writeln(I);
  I := I + Step;
  writeln(I);
  I := I + Step;
  writeln(I);
end.
