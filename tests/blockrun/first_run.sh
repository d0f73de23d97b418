#!/bin/sh
# Runs blockrun ($1) once, which makes its class-data cache, on the tests' JDK:
# KESTREL_TEST_JAVA_HOME's if set, as tests/java starts it for the suites.
if [ -n "${KESTREL_TEST_JAVA_HOME:-}" ]; then
    JAVA_HOME=$KESTREL_TEST_JAVA_HOME
    export JAVA_HOME
fi
exec "$1" --version
