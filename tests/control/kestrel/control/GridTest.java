package kestrel.control;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.stream.LongStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class GridTest {
    @Test
    void theLastAxisVariesFastest() {
        Grid grid = Grid.parse(List.of("Kp=1:2:1", "Ki=0:0.2:0.1"));
        assertEquals(6, grid.size());
        List<Map<String, Double>> points = LongStream.range(0, 6).mapToObj(grid::point).toList();
        assertEquals(List.of(Map.of("Kp", 1.0, "Ki", 0.0), Map.of("Kp", 1.0, "Ki", 0.1), Map.of("Kp", 1.0, "Ki", 0.2),
                Map.of("Kp", 2.0, "Ki", 0.0), Map.of("Kp", 2.0, "Ki", 0.1), Map.of("Kp", 2.0, "Ki", 0.2)), points);
        assertEquals(List.of("Kp", "Ki"), new ArrayList<>(grid.point(0).keySet()));
    }

    @Test
    void valuesAreExactDecimalsRoundedOnce() {
        // Summing 0.1 in doubles gives 0.30000000000000004 and, ten steps on, 0.9999999999999999.
        Grid.Axis axis = Grid.Axis.parse("Kd=0:1:0.1");
        assertEquals(11, axis.size());
        assertEquals(0.3, axis.value(3));
        assertEquals(0.7, axis.value(7));
        assertEquals(1.0, axis.value(10));
        Grid.Axis down = Grid.Axis.parse("gain=1e-3:-2e-3:-1E-3");
        assertEquals(List.of(0.001, 0.0, -0.001, -0.002), LongStream.range(0, 4).mapToObj(down::value).toList());
        assertEquals(1, Grid.Axis.parse("Kp=5:5:1").size());
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "Kp                | 'Kp' is not NAME=START:STOP:STEP",
        "=0:1:1            | '=0:1:1' is not NAME=START:STOP:STEP",
        "Kp=0:1            | 'Kp=0:1' is not NAME=START:STOP:STEP",
        "Kp=0:x:1          | Kp=0:x:1: 'x' is not a decimal number",
        "Kp=0:nan:1        | Kp=0:nan:1: 'nan' is not a decimal number",
        "Kp=0:1:0          | Kp=0:1:0: the step is 0",
        "Kp=0:1:0.3        | Kp=0:1:0.3: 1 is not a whole number of steps of 0.3 from 0",
        "Kp=1:0:0.5        | Kp=1:0:0.5: steps of 0.5 lead away from 0",
        "Kp=0:1e400:1e399  | Kp: 1E+400 is beyond the range of a double"})
    void badAxesSayWhy(String text, String message) {
        assertEquals(message, assertThrows(IllegalArgumentException.class, () -> Grid.Axis.parse(text)).getMessage());
    }

    @Test
    void shardsAreEqualContiguousPartsOfTheWhole() {
        for (long size : new long[] {0, 1, 7, 10, 1000}) {
            for (int n = 1; n <= 12; n++) {
                long next = 0;
                for (int k = 1; k <= n; k++) {
                    long[] range = new Grid.Shard(k, n).range(size);
                    assertEquals(next, range[0], "the part starts where the one before ends");
                    long length = range[1] - range[0];
                    assertTrue(length == size / n || length == size / n + 1, size + " cases, " + k + "/" + n);
                    next = range[1];
                }
                assertEquals(size, next);
            }
        }
        assertEquals(new Grid.Shard(2, 3), Grid.Shard.parse("2/3"));
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {"0/3 | shard 0/3: K must be from 1 to N", "4/3 | shard 4/3: K must be from 1 to N",
        "1/0 | shard 1/0: K must be from 1 to N", "2   | '2' is not K/N, two whole numbers",
        "a/b | 'a/b' is not K/N, two whole numbers"})
    void badShardsSayWhy(String text, String message) {
        assertEquals(message, assertThrows(IllegalArgumentException.class, () -> Grid.Shard.parse(text)).getMessage());
    }

    @Test
    void aParameterIsSweptOnce() {
        assertEquals("Kp is swept twice", assertThrows(IllegalArgumentException.class,
                () -> Grid.parse(List.of("Kp=0:1:1", "Kp=2:3:1"))).getMessage());
    }
}
