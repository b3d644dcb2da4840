# Type stubs of taons, so editors complete its names and check their types.
import os
from dataclasses import dataclass
from typing import Any, Literal, Mapping, Sequence, TypedDict, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Number = Union[float, int, np.floating[Any], str]

RECORD_SIZE: int
TAONS: int
MAX_THREADS: int

class FloatError(ArithmeticError):
    step: int
    message: str
    def __init__(self, step: int, message: str) -> None: ...

class FileError(OSError):
    filename: str
    message: str
    code: int
    cause: int
    def __init__(self, filename: str, message: str, code: int, cause: int = 0) -> None: ...

_Follow = Union[None, Literal["mean"], int]

class Simulation:
    def __init__(self, path: _Path | None = None) -> None: ...
    @staticmethod
    def new() -> Simulation: ...
    @staticmethod
    def from_bytes(record: Union[bytes, bytearray, memoryview]) -> Simulation: ...
    def to_bytes(self) -> bytes: ...
    def save(self, path: _Path) -> None: ...
    def steps(
        self,
        n: int,
        *,
        threads: int | None = None,
        archive: _Path | None = None,
        every: int | None = None,
    ) -> None: ...
    @property
    def A(self) -> npt.NDArray[np.longdouble]: ...
    @A.setter
    def A(self, values: npt.ArrayLike) -> None: ...
    @property
    def B(self) -> npt.NDArray[np.longdouble]: ...
    @B.setter
    def B(self, values: npt.ArrayLike) -> None: ...
    @property
    def position(self) -> npt.NDArray[np.longdouble]: ...
    @position.setter
    def position(self, values: npt.ArrayLike) -> None: ...
    @property
    def velocity(self) -> npt.NDArray[np.longdouble]: ...
    @velocity.setter
    def velocity(self, values: npt.ArrayLike) -> None: ...
    @property
    def present(self) -> npt.NDArray[np.uint8]: ...
    @present.setter
    def present(self, values: npt.ArrayLike) -> None: ...
    @property
    def shown(self) -> npt.NDArray[np.longdouble]: ...
    @property
    def dt(self) -> np.longdouble: ...
    @dt.setter
    def dt(self, value: _Number) -> None: ...
    @property
    def ann(self) -> np.longdouble: ...
    @ann.setter
    def ann(self, value: _Number) -> None: ...
    @property
    def destruction(self) -> bool: ...
    @destruction.setter
    def destruction(self, on: Union[bool, np.bool_, Literal[0, 1]]) -> None: ...
    @property
    def step(self) -> int: ...
    @property
    def is_figure(self) -> bool: ...
    def kinetic_energy(self) -> np.longdouble: ...
    def potential_energy(self) -> np.longdouble: ...
    def energy(self) -> np.longdouble: ...
    def momentum(self) -> npt.NDArray[np.longdouble]: ...
    def center_of_mass(self) -> npt.NDArray[np.longdouble]: ...
    def speed(self, taon: int) -> np.longdouble: ...
    def distance(self, taon: int, other: int) -> np.longdouble: ...
    def picture(
        self,
        *,
        width: int = 596,
        height: int = 200,
        teta: _Number = 0,
        psi: _Number = 0,
        phi: _Number = 0,
        scale: _Number = 120,
        shift_x: _Number = 0,
        shift_y: _Number = 0,
        follow: _Follow = None,
        numbers: bool = False,
        arrows: bool = False,
    ) -> bytes: ...
    def _repr_png_(self) -> bytes | None: ...
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Simulation: ...
    def __deepcopy__(self, memo: dict[int, Any]) -> Simulation: ...
    def __reduce__(self) -> tuple[Any, tuple[bytes, int, bool]]: ...

@dataclass(frozen=True)
class Example:
    name: str
    path: str
    comment: list[str]

class ArchiveError(ValueError):
    filename: str
    message: str
    kind: str
    flaw: str
    def __init__(
        self, filename: str, message: str, kind: str = "damaged", flaw: str = "none"
    ) -> None: ...

class Archive:
    path: str
    every: int
    first_step: int
    last_step: int
    steps: npt.NDArray[np.int64]
    times: npt.NDArray[np.float64]
    positions: npt.NDArray[np.float64]
    velocities: npt.NDArray[np.float64]
    ids: npt.NDArray[np.int32]
    present: npt.NDArray[np.bool_]
    records: npt.NDArray[np.uint8]
    kinetic_energy: npt.NDArray[np.longdouble]
    potential_energy: npt.NDArray[np.longdouble]
    total_energy: npt.NDArray[np.longdouble]
    momentum: npt.NDArray[np.longdouble]
    center_of_mass: npt.NDArray[np.longdouble]
    A: npt.NDArray[np.float64]
    B: npt.NDArray[np.float64]
    dt: float
    ann: float
    destruction: bool
    author: str
    def __init__(self, path: _Path) -> None: ...
    def __len__(self) -> int: ...
    def __enter__(self) -> Archive: ...
    def __exit__(self, *exc: object) -> None: ...
    def close(self) -> None: ...
    def frame(self, step: int) -> int: ...
    def simulation(self, step: int, *, threads: int | None = None) -> Simulation: ...

class _LayoutRow(TypedDict):
    path: str
    type: Literal["int32", "int64", "uint8", "float64"]
    shape: tuple[Union[int, str], ...]
    holds: str
    link_of: str | None

def archive_layout() -> list[_LayoutRow]: ...
def partial_archive_name(target: _Path) -> str: ...
def default_threads() -> int: ...
def figure(name: str) -> Simulation: ...
def examples() -> list[Example]: ...
def example(name: str) -> Simulation: ...
def plot(
    source: Union[Simulation, Archive, _Path, npt.ArrayLike],
    ax: Any = None,
    *,
    steps: int | None = None,
    every: int | None = None,
    teta: _Number = 0,
    psi: _Number = 0,
    phi: _Number = 0,
    taons: Sequence[int] | None = None,
    numbers: bool = True,
    **line_options: Any,
) -> Any: ...
def sweep(
    base: Simulation,
    changes: Sequence[Mapping[str, Any]],
    steps: int,
    client: Any = None,
    *,
    threads: int = 1,
    workers: int | None = None,
) -> list[Union[Simulation, FloatError]]: ...
