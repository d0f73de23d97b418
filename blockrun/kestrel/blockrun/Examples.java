package kestrel.blockrun;

import kestrel.blocks.Block;
import kestrel.blocks.Blocks;
import kestrel.control.ParameterOrder;
import kestrel.drive.Trace;

import java.io.PrintStream;
import java.util.List;
import java.util.Map;

/**
 * {@code blockrun --examples}: every block through its worked example, as {@code blockrun BLOCK}
 * runs it, each table under a line naming the block and over a line with its parameters.
 */
final class Examples {
    private Examples() {
    }

    static void run(PrintStream out) {
        boolean first = true;
        for (Block<?> block : Blocks.all()) {
            if (!first) {
                out.println();
            }
            first = false;
            out.println(block.name() + " (" + block.javaClass() + "): " + block.summary());
            TableWriter table = new TableWriter(out, block.columns());
            Decimal step = Decimal.parse(block.exampleStepText());
            Source grid = new Source.Grid(Decimal.parse(block.exampleStartText()), step, block.exampleSamples(),
                    (k, sinceStart, u) -> block.exampleInputs(sinceStart, u));
            Delivery delivery = new Delivery(block.columns(), List.of(), List.of(table), null,
                    new Progress(null, -1, () -> -1), 0, Delivery.QUIET);
            Run run = new Run(block, ParameterOrder.INIT, Trace.NONE, delivery);
            run.run(grid, Map.of(), step.doubleValue());
            table.finish();
            out.println(run.driver().parameters());
        }
    }
}
