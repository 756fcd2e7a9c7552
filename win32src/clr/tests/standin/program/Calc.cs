// The fake managed program the stand-in runtime plays.
namespace Calc {
    public enum Access { Read = 1, Write = 2 }

    public class CalcError : System.Exception {
        public CalcError(string message) : base(message) {}
    }

    public class Box<T> {
        public T value;
    }

    public partial class Program {
        static int count;
        string name;

        public string Name { get { return name; } set { name = value; } }

        public class Inner {
            public int depth;
        }

        public int Add(int a, int b) {
            count = count + 1;
            return a + b;
        }

        static int Main(string[] args) {
            Program p = new Program();
            int sum = p.Add(2, 3);
            Lib.Util.Mode mode = Lib.Util.Mode.Doubled;
            if (mode == Lib.Util.Mode.Doubled) sum = Lib.Util.Twice(sum) + Lib.Util.Factor;
            Shapes.Point pt = new Shapes.Point();
            pt.x = sum;
            if (pt.Sum() < 0) throw new CalcError("negative");
            return pt.Sum();
        }
    }
}

namespace Calc.Shapes {
    public struct Point {
        public int x;
        public int y;
        public int Sum() { return x + y; }
    }
}
