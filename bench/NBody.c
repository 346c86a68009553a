/* Reference for NBody.java in C: the same bodies (a struct per body, an
 * array of pointers to them) and the same step; prints the same checksum
 * line. */
#include "kernel_c.h"

/* Simulates five bodies under mutual gravity and prints the final total energy as the checksum.
   The starting state is scaled to years and solar-mass units, and the first body's velocity is
   then set to cancel the total momentum. Only the stepping is timed; the energy is computed
   afterwards. */
#define PI 3.141592653589793
#define SOLAR_MASS (4 * PI * PI)
#define DAYS_PER_YEAR 365.24

typedef struct {
    double x, y, z, vx, vy, vz, mass;
} body;

/* Takes velocities per day and mass as a fraction of the first body's, and stores velocities per
   year and mass times 4 * PI * PI, so the force formula needs no separate gravitational constant. */
static body* make(double x, double y, double z, double vx, double vy, double vz, double mass)
{
    body* b = malloc(sizeof *b);
    b->x = x;
    b->y = y;
    b->z = z;
    b->vx = vx * DAYS_PER_YEAR;
    b->vy = vy * DAYS_PER_YEAR;
    b->vz = vz * DAYS_PER_YEAR;
    b->mass = mass * SOLAR_MASS;
    return b;
}

/* Updates all velocities from the old positions before moving any body; merging the two loops
   would change the results. */
static void advance(body** bodies, int n, double dt)
{
    for (int i = 0; i < n; i++) {
        body* a = bodies[i];
        /* Starting at i + 1 visits each pair once, and both bodies are updated together with
           opposite signs, which conserves momentum. */
        for (int j = i + 1; j < n; j++) {
            body* b = bodies[j];
            double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
            double d2 = dx * dx + dy * dy + dz * dz;
            /* This is dt over the distance cubed: at distance 2, d2 is 4 and the divisor is 4 * 2
               = 8. The unnormalised dx, dy and dz supply the direction. */
            double mag = dt / (d2 * sqrt(d2));
            double am = a->mass * mag, bm = b->mass * mag;
            a->vx -= dx * bm;
            a->vy -= dy * bm;
            a->vz -= dz * bm;
            b->vx += dx * am;
            b->vy += dy * am;
            b->vz += dz * am;
        }
    }
    for (int i = 0; i < n; i++) {
        body* a = bodies[i];
        a->x += dt * a->vx;
        a->y += dt * a->vy;
        a->z += dt * a->vz;
    }
}

/* Adds each body's kinetic energy and subtracts the potential energy of each pair once. */
static double energy(body** bodies, int n)
{
    double e = 0;
    for (int i = 0; i < n; i++) {
        body* a = bodies[i];
        e += 0.5 * a->mass * (a->vx * a->vx + a->vy * a->vy + a->vz * a->vz);
        for (int j = i + 1; j < n; j++) {
            body* b = bodies[j];
            double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
            e -= a->mass * b->mass / sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    return e;
}

int main(int argc, char** argv)
{
    double_precision();
    int steps = argc > 1 ? atoi(argv[1]) : 20000;
    body* b[5] = {
        make(0, 0, 0, 0, 0, 0, 1),
        make(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
             1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05,
             9.54791938424326609e-04),
        make(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
             -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05,
             2.85885980666130812e-04),
        make(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
             2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05,
             4.36624404335156298e-05),
        make(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
             2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05,
             5.15138902046611451e-05),
    };
    double px = 0, py = 0, pz = 0;
    for (int i = 0; i < 5; i++) {
        px += b[i]->vx * b[i]->mass;
        py += b[i]->vy * b[i]->mass;
        pz += b[i]->vz * b[i]->mass;
    }
    /* The first body has mass SOLAR_MASS and starts at rest, so this velocity exactly offsets the
       momentum summed from the others. */
    b[0]->vx = -px / SOLAR_MASS;
    b[0]->vy = -py / SOLAR_MASS;
    b[0]->vz = -pz / SOLAR_MASS;
    long long t0 = now_ns();
    for (int s = 0; s < steps; s++)
        advance(b, 5, 0.01);
    long long t1 = now_ns();
    printf("checksum %lld\n", java_round(energy(b, 5) * 1e9));
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
