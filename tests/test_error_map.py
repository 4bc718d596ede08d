"""The session's getattr with a default takes only AttributeError as "missing": a refusal of the host, any
other error and an interrupt raised while a member is read reach the caller."""
import pytest

import orvela.hostlink as hl
from orvela import _automation as com

from hostjobs import job


class _Dispatch:
    """What the interface query answers: the only value the target class accepts."""


class _Target:
    CLSID = "{00000000-0000-0000-0000-000000000001}"

    def __init__(self, value):
        if not isinstance(value, _Dispatch):
            raise TypeError("не интерфейс")
        self.value = value


def _holder(error):
    class Holder:
        @property
        def _oleobj_(self):
            raise error

        def QueryInterface(self, clsid, iid):
            return _Dispatch()
    return Holder()


@pytest.mark.parametrize("error", [RuntimeError("отказ хоста"), KeyboardInterrupt(), SystemExit(3)])
def test_cast_to_passes_a_failed_member_read_through(error):
    with pytest.raises(type(error)) as e:
        hl.KompasSession().cast_to(_holder(error), _Target)
    assert e.value is error


def test_cast_to_takes_a_missing_member_for_the_object_itself():
    cast = hl.KompasSession().cast_to(_holder(AttributeError("_oleobj_")), _Target)
    assert type(cast) is _Target and type(cast.value) is _Dispatch


def test_host_refusal_of_the_document_type_reaches_the_caller(part):
    def fn(s):
        s.ensure_connected()
        com.test_control(s.api7, action="fail", member="DocumentType", text="Тип документа недоступен")
        try:
            s.get_active_doc3d()
        except Exception as e:  # noqa: BLE001 - the kind is what is asserted
            return type(e).__name__, str(e)
        return None
    kind, text = job(fn)
    assert kind == "com_error" and "Тип документа недоступен" in text
