# Sourced by the scripts that run the end-to-end cases through a stand-in
# for the quillex binary (under wine, under qemu).
#   run_e2e_cases RUNNER LABEL
# Runs every case with tests/e2e/run_case.sh RUNNER, prints what a failing
# one reports, and adds to the caller's passed and failed counts.
run_e2e_cases() {
    local runner=$1 label=$2 case_dir name report
    for case_dir in tests/e2e/cases/*/; do
        name=$(basename "$case_dir")
        if report=$(tests/e2e/run_case.sh "$runner" "$case_dir" 2>&1); then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            echo "FAIL e2e.$name ($label)"
            printf '%s\n' "$report" | sed 's/^/    /'
        fi
    done
}
