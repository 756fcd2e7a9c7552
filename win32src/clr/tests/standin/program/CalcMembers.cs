// Members of the fake program whose metadata the class details describe: a volatile and a
// constant field, and classes marked with the set element type attribute.
namespace Tovrandel.Ostrel {
    [System.AttributeUsage(System.AttributeTargets.All)]
    public sealed class TSetElementTypeAttribute : System.Attribute {
        public TSetElementTypeAttribute(string elementType) {}
    }
}

namespace Calc {
    public partial class Program {
        volatile int ticks;
        const int Limit = 7;
    }

    [Tovrandel.Ostrel.TSetElementType("Tovrandel.Ostrel.AnsiChar")]
    public class AnsiCharSet {}

    [Tovrandel.Ostrel.TSetElementType("Tovrandel.Ostrel.WideChar")]
    public class WideCharSet {}
}
