program Nested;
var
  Log: Integer;

function Outer(A: Integer; var Result1: Integer): Integer;
var
  X, Y: Integer;

  function Middle(B: Integer): Integer;
  var
    Z: Integer;

    procedure Inner(C: Integer);
    var
      W: Integer;
    begin
      W := A + B + C;
      X := X + W;
      Z := Z * 2 + C;
      Y := Y - 1;
      A := A + 1;
      Result1 := Result1 + W mod 7;
      Log := Log * 3 + W mod 5;
    end;

  var
    K: Integer;
  begin
    Z := B;
    for K := 1 to 3 do
      Inner(K * B);
    B := B + Z;
    Middle := Z + B;
  end;

var
  I: Integer;
begin
  X := 0;
  Y := 100;
  Result1 := 0;
  for I := 1 to 4 do
    X := X + Middle(I);
  Outer := X + Y + A;
end;

function Depth(N: Integer): Integer;
var
  Acc: Integer;

  procedure Level1(K: Integer);

    procedure Level2(M: Integer);

      procedure Level3(Q: Integer);
      begin
        Acc := Acc + Q * N;
        if Q > 1 then
          Level1(Q - 2);
      end;

    begin
      Level3(M + 1);
      Acc := Acc - M;
    end;

  begin
    Acc := Acc + K;
    Level2(K);
  end;

begin
  Acc := 0;
  Level1(N);
  Depth := Acc;
end;

var
  R, V: Integer;
begin
  Log := 1;
  V := Outer(5, R);
  writeln(V, ' ', R, ' ', Log);
  V := Outer(-3, R);
  writeln(V, ' ', R, ' ', Log);
  for R := 1 to 8 do
    write(Depth(R), ' ');
  writeln;
end.
