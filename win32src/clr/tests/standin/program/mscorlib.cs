// The class library the fake program is compiled against: only the types the compiler needs and
// the exception fields the debugger reads.
namespace System {
    public class Object {
        public virtual string ToString() { return null; }
        public virtual bool Equals(object other) { return false; }
        public virtual int GetHashCode() { return 0; }
        public Type GetType() { return null; }
    }
    public class ValueType {}
    public abstract class Enum : ValueType {}
    public sealed class String {
        public int Length { get { return 0; } }
        public static string Concat(string a, string b) { return a; }
    }
    public abstract class Array {
        public int Length { get { return 0; } }
    }
    public abstract class Type {}
    [AttributeUsage(AttributeTargets.All)]
    public abstract class Attribute {}
    public abstract class Delegate {}
    public abstract class MulticastDelegate : Delegate {}
    public class Exception {
        string _message;
        string _stackTraceString;
        int _HResult;
        public Exception() {}
        public Exception(string message) { _message = message; }
        public virtual string Message { get { return _message; } }
    }
    public struct Void {}
    public struct Boolean {}
    public struct Char {}
    public struct SByte {}
    public struct Byte {}
    public struct Int16 {}
    public struct UInt16 {}
    public struct Int32 {}
    public struct UInt32 {}
    public struct Int64 {}
    public struct UInt64 {}
    public struct IntPtr {}
    public struct UIntPtr {}
    public struct Single {}
    public struct Double {}
    public struct Decimal {}
    public struct RuntimeTypeHandle {}
    public struct RuntimeFieldHandle {}
    public struct RuntimeMethodHandle {}
    public interface IDisposable { void Dispose(); }
    public sealed class ParamArrayAttribute : Attribute {}
    public enum AttributeTargets { All = 0x7FFF }
    public sealed class AttributeUsageAttribute : Attribute {
        public AttributeUsageAttribute(AttributeTargets on) {}
        public bool AllowMultiple { get { return false; } set {} }
        public bool Inherited { get { return false; } set {} }
    }
}
namespace System.Collections {
    public interface IEnumerable {}
    public interface IEnumerator {}
}
namespace System.Reflection {
    public sealed class DefaultMemberAttribute : System.Attribute {
        public DefaultMemberAttribute(string name) {}
    }
}
namespace System.Runtime.CompilerServices {
    public sealed class RuntimeCompatibilityAttribute : System.Attribute {
        public bool WrapNonExceptionThrows { get { return false; } set {} }
    }
    public sealed class CompilationRelaxationsAttribute : System.Attribute {
        public CompilationRelaxationsAttribute(int relaxations) {}
    }
    public static class IsVolatile {}
}
namespace System.Diagnostics {
    public sealed class DebuggableAttribute : System.Attribute {
        public enum DebuggingModes { None = 0, Default = 1, IgnoreSymbolStoreSequencePoints = 2, EnableEditAndContinue = 4, DisableOptimizations = 256 }
        public DebuggableAttribute(DebuggingModes modes) {}
    }
}
namespace System.Runtime.InteropServices {
    public sealed class OutAttribute : System.Attribute {}
}
