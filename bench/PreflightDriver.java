// Validates PDF/A-1b files with Apache PDFBox Preflight in one JVM, for the benchmark's
// warm comparison: a first pass over every file warms the JIT, the second is timed.
//
//   java -cp PRELIGHT_CLASSPATH:. PreflightDriver FILE...
//
// Prints one line: "files=N seconds=S valid=V errors=E" for the timed pass.
import java.io.File;
import org.apache.pdfbox.preflight.PreflightDocument;
import org.apache.pdfbox.preflight.ValidationResult;
import org.apache.pdfbox.preflight.exception.SyntaxValidationException;
import org.apache.pdfbox.preflight.parser.PreflightParser;

public final class PreflightDriver {
  private static int valid;
  private static int errors;

  private static void validate(String path) {
    ValidationResult result;
    try {
      PreflightParser parser = new PreflightParser(new File(path));
      try {
        parser.parse();
        try (PreflightDocument document = parser.getPreflightDocument()) {
          document.validate();
          result = document.getResult();
        }
      } catch (SyntaxValidationException exception) {
        result = exception.getResult();
      }
      if (result.isValid()) ++valid;
    } catch (Exception | StackOverflowError exception) {
      ++errors;
    }
  }

  public static void main(String[] arguments) {
    for (String path : arguments) validate(path);
    valid = 0;
    errors = 0;
    long start = System.nanoTime();
    for (String path : arguments) validate(path);
    double seconds = (System.nanoTime() - start) / 1e9;
    System.out.printf("files=%d seconds=%.3f valid=%d errors=%d%n", arguments.length, seconds,
        valid, errors);
  }
}
