package kestrel.jvmtests;

import static kestrel.jvmtests.Bits.assertBits;
import static org.junit.jupiter.api.Assertions.assertEquals;

import Kestrel.SequentialDataProcessing.DadudUcbFirstTest;
import Kestrel.SequentialDataProcessing.DadudUcbIntegratorTest;
import Kestrel.SequentialDataProcessing.DadudUcbPidBlock;
import Kestrel.SequentialDataProcessing.DadudUcbRampTest;
import Kestrel.SequentialDataProcessing.UserCodeBlock;
import org.junit.jupiter.api.Test;

/**
 * Known runs of the four blocks, call by call, with the caller feeding each call's next
 * states back as the next call's states. The first call of each run is an init call whose
 * incoming states are rubbish: the block must ignore them and hand back its initial states.
 */
class UcbWorkedExamplesTest {
    /** One call: its init flag, time, inputs, and what the arrays hold afterwards. */
    record Row(int initFlag, double time, double[] inputs, double output, double[] nextStates,
            double[] statesAfter) {
    }

    static double[] v(double... values) {
        return values;
    }

    private static void run(UserCodeBlock block, UcbExchange call, Row... rows) {
        for (int k = 0; k < rows.length; ++k) {
            Row row = rows[k];
            String where = "call " + k;
            call.flags(0, row.initFlag(), 0).time(row.time(), call.realInfo[1])
                    .inputs(row.inputs());
            call.call(block);
            assertBits(row.output(), call.outputs[0], where + " output");
            assertBits(row.nextStates(), call.nextStates, where + " nextStates");
            assertBits(row.statesAfter(), call.states, where + " states afterwards");
            assertEquals(0, call.intInfo[0], where + " error code");
            call.feedBack();
        }
    }

    @Test
    void threeTermControllerWithDefaultGains() {
        UcbExchange call = new UcbExchange(1, 1, 2).period(0.1).states(123.0, -7.0);
        run(new DadudUcbPidBlock(), call,
                new Row(1, 0.0, v(1.0), 1000.0, v(10.0, 0.0), v(10.0, -0.1)),
                new Row(0, 0.0, v(1.0), 1000.0001, v(10.0, 0.1), v(10.0, 0.0)),
                new Row(0, 0.0, v(1.0), 1000.0002, v(10.0, 0.2), v(10.0, 0.1)),
                new Row(0, 0.0, v(2.0), 2000.0104, v(20.0, 0.4), v(10.0, 0.2)));
    }

    @Test
    void threeTermInitWithZeroInputClearsEverything() {
        UcbExchange call = new UcbExchange(1, 1, 2).period(0.1).states(123.0, -7.0);
        run(new DadudUcbPidBlock(), call, new Row(1, 0.0, v(0.0), 0.0, v(0.0, 0.0), v(0.0, 0.0)));
    }

    @Test
    void halfStepIntegratorOfOneTwoThreeFour() {
        UcbExchange call = new UcbExchange(1, 1, 1).period(0.5).states(-55.0);
        run(new DadudUcbIntegratorTest(), call,
                new Row(1, 0.0, v(1.0), 20.0, v(10.25), v(9.75)),
                new Row(0, 0.0, v(2.0), 21.5, v(11.25), v(10.25)),
                new Row(0, 0.0, v(3.0), 24.0, v(12.75), v(11.25)),
                new Row(0, 0.0, v(4.0), 27.5, v(14.75), v(12.75)));
    }

    @Test
    void halfStepWithConstantInputRisesByGainTimesPeriodPerCall() {
        UcbExchange call = new UcbExchange(1, 1, 1).period(0.5).states(8.0);
        run(new DadudUcbIntegratorTest(), call,
                new Row(1, 0.0, v(1.0), 20.0, v(10.25), v(9.75)),
                new Row(0, 0.0, v(1.0), 21.0, v(10.75), v(10.25)),
                new Row(0, 0.0, v(1.0), 22.0, v(11.25), v(10.75)));
    }

    @Test
    void slopeAccRampStartingAtTwenty() {
        // No inputs: the inputs array is empty.
        UcbExchange call = new UcbExchange(0, 1, 1).period(0.5).states(42.0);
        run(new DadudUcbRampTest(), call,
                new Row(1, 19.0, v(), 15.0, v(3.0), v(3.0)),
                new Row(0, 19.5, v(), 15.0, v(3.0), v(3.0)),
                new Row(0, 20.0, v(), 15.0, v(3.0), v(3.0)),
                new Row(0, 20.5, v(), 16.25, v(3.5), v(3.0)),
                new Row(0, 21.0, v(), 20.0, v(4.5), v(3.5)),
                new Row(0, 21.5, v(), 26.25, v(6.0), v(4.5)));
    }

    @Test
    void slopeAccInitInsideTheRampCompensatesTheState() {
        UcbExchange call = new UcbExchange(0, 1, 1).period(0.5).states(42.0);
        run(new DadudUcbRampTest(), call,
                new Row(1, 21.0, v(), 15.0, v(3.5), v(2.5)),
                new Row(0, 21.5, v(), 21.25, v(5.0), v(3.5)));
    }

    @Test
    void lagDiffDelaysTheFirstInput() {
        UcbExchange call = new UcbExchange(2, 1, 1).period(0.1).states(-1.0);
        run(new DadudUcbFirstTest(), call,
                new Row(1, 0.0, v(5.0, 2.0), 97.0, v(5.0), v(99.0)),
                new Row(0, 0.0, v(7.0, 1.0), 4.0, v(7.0), v(5.0)),
                new Row(0, 0.0, v(7.0, 7.0), 0.0, v(7.0), v(7.0)));
    }
}
