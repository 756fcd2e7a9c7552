// The library the fake program calls; loaded after Main starts.
namespace Lib {
    public class Util {
        public enum Mode { Plain = 0, Doubled = 1 }
        public static int Factor = 2;
        public static int Twice(int x) { return x * Factor; }
    }
}
