"""The dataset logger's reading of the caller's values into records: a value whose truth test fails
(`metadata or {}` raising) stops the call with that failure, before anything is written."""
import os

import pytest

from orvela.trailkeep import DatasetTrajectoryLogger


class FailingTruth:
    def __bool__(self):
        raise ZeroDivisionError("проверка истинности не удалась")


@pytest.mark.parametrize("kwargs", [dict(metadata=FailingTruth()), dict(tools_schema=FailingTruth()),
                                    dict(tools_schema=[{"name": "t"}], metadata=FailingTruth())])
def test_a_failing_truth_test_is_raised_and_nothing_is_written(tmp_path, kwargs):
    logger = DatasetTrajectoryLogger(str(tmp_path))
    with pytest.raises(ZeroDivisionError, match="проверка истинности не удалась"):
        logger.save_verified_trajectory([{"role": "user", "content": "x"}], **kwargs)
    assert not os.path.exists(logger.trajectories_path)
    # The logger stays usable: the next call writes its line.
    logger.save_verified_trajectory([{"role": "user", "content": "x"}], metadata={"ok": True})
    assert len(open(logger.trajectories_path, encoding="utf-8").read().splitlines()) == 1
