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
            Program prog = new Program();
            int sum = prog.Add(2, 3);
            Lib.Util.Mode mode = Lib.Util.Mode.Doubled;
            if (mode == Lib.Util.Mode.Doubled) sum = Lib.Util.Twice(sum) + Lib.Util.Factor;
            Shapes.Point pt = new Shapes.Point();
            pt.x = sum;
            if (pt.Sum() < 0) throw new CalcError("negative");
            // The values the debugger reads.
            int a = 255;
            string s = "hello";
            Shapes.Point p = new Shapes.Point();
            p.x = 3;
            p.y = 4;
            Shapes.Point[,] cells = new Shapes.Point[3, 4];
            cells[2, 1].y = 21;
            object o = 7;
            Access acc = Access.Read | Access.Write;
            Box<int> box = new Box<int>();
            box.value = 9;
            count = 5;
            return pt.Sum() + a + s.Length + p.x + cells[2, 1].y + (o == null ? 0 : 1) + (int)acc + box.value;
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
